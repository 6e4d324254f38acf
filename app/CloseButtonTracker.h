#pragma once
// The drawn close button of a skinned window, as plain state: which image it
// shows and whether a release closes the window. The window forwards its
// left-button presses, pointer moves and releases and acts on the result.

#include <QPoint>
#include <QRect>

class CloseButtonTracker {
public:
    enum State { Normal = 0, Hover = 1, Pressed = 2 };

    struct Result {
        bool redraw = false;     // the button's image changed
        bool close = false;      // close the window (as Cancel)
        bool startDrag = false;  // start moving the window with the pointer
        bool stopDrag = false;   // stop moving it
        bool dragMove = false;   // the move is the window's to follow (when dragging)
    };

    void SetRect(const QRect& rect) { rect_ = rect; }
    QRect Rect() const { return rect_; }
    // Strictly inside: a point on the rectangle's edge is outside.
    bool Contains(QPoint p) const;

    // A left-button press; `plain` when no other button or key is held.
    Result Press(QPoint p, bool plain);
    Result Move(QPoint p);
    Result Release();

    State GetState() const { return state_; }
    bool LeftWhilePressed() const { return leftWhilePressed_; }

private:
    QRect rect_;
    State state_ = Normal;
    bool leftWhilePressed_ = false;
};
