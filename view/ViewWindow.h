#pragma once
// The view window that the setup dialog hands its pages is a widget; a page
// sends its apply command to the message window behind it. GUI thread.

class QWidget;
namespace platform {
class MessageTarget;
}

// The central view's message window when viewWindow is the view; otherwise
// the first message target among viewWindow's direct children (a stand-in
// view window). Null for a null window or one without a target.
platform::MessageTarget* ViewMessageTarget(QWidget* viewWindow);
