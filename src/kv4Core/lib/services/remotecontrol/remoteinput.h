#pragma once

#include <QString>
#include <Qt>

class QJsonObject;
class QWindow;

// Turns the input events of the remote-support channel (one JSON object each)
// into the mouse and key events a hand on the terminal would give, sent to the
// window shown to the support:
//   {"type":"mouse","action":"press|release|move|click","x":10,"y":20,"button":"left|right|middle"}
//   {"type":"key","action":"press|release|click","key":16777220,"text":"","modifiers":0}
//   {"type":"text","text":"abc"}   (each character pressed and released)
// Coordinates are pixels of the frames sent; they are scaled back by the
// window's pixel ratio. Points outside the window, unknown types or actions
// and over-long texts are refused.
class RemoteInput
{
public:
    static constexpr int MaxText = 256;

    // Whether the event was valid and delivered; `error` says why not.
    bool deliver(QWindow *window, const QJsonObject &event, QString *error);

private:
    bool mouse(QWindow *window, const QJsonObject &event, QString *error);
    bool key(QWindow *window, const QJsonObject &event, QString *error);
    bool text(QWindow *window, const QJsonObject &event, QString *error);

    // The buttons held down by earlier remote presses.
    Qt::MouseButtons m_buttons = Qt::NoButton;
};
