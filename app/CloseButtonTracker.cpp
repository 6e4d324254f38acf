/*
 * Turns pointer events into a button state and a Result that tells the window what to do. A press
 * inside arms the button, Move follows the pointer in and out, and Release closes unless the state
 * is Normal. A press outside starts a drag instead.
 */
#include "app/CloseButtonTracker.h"

bool CloseButtonTracker::Contains(QPoint p) const
{
    // Edges as left, top, right, bottom with right and bottom just outside.
    const int right = rect_.x() + rect_.width();
    const int bottom = rect_.y() + rect_.height();
    // With x 10 and width 20, x from 11 to 29 counts as inside.
    return p.x() > rect_.x() && p.x() < right && p.y() > rect_.y() && p.y() < bottom;
}

CloseButtonTracker::Result CloseButtonTracker::Press(QPoint p, bool plain)
{
    Result r;
    if (!plain)
        return r;
    if (Contains(p)) {
        state_ = Pressed;
        r.redraw = true;
    } else {
        r.startDrag = true;
    }
    return r;
}

CloseButtonTracker::Result CloseButtonTracker::Move(QPoint p)
{
    Result r;
    if (Contains(p)) {
        const State before = state_;
        // Coming back with the button still held shows Pressed again, not Hover.
        if (leftWhilePressed_) {
            leftWhilePressed_ = false;
            state_ = Pressed;
        } else if (state_ == Normal) {
            state_ = Hover;
        }
        r.redraw = state_ != before;
        return r;
    }
    if (state_ == Pressed)
        leftWhilePressed_ = true;
    if (state_ != Normal) {
        state_ = Normal;
        r.redraw = true;
        return r;
    }
    r.dragMove = true;
    return r;
}

CloseButtonTracker::Result CloseButtonTracker::Release()
{
    Result r;
    if (state_ != Normal) {
        r.close = true;
        return r;
    }
    leftWhilePressed_ = false;
    r.stopDrag = true;
    return r;
}
