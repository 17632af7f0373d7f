#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

// An X server of the test's own (Xvfb) on the first free display, which it
// picks itself and reports once it accepts connections; stopped by its pid.
// It never resets: left to itself an X server resets whenever its last client
// goes, and a client that connects during the reset (a program starting while
// the test's xdotool search that came before it ends) is cut off at its first
// request, and a Qt program aborts with "no Qt platform plugin could be
// initialized".
class VirtualDisplay
{
public:
    explicit VirtualDisplay(QSize screen = QSize(1280, 1024));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // ":<number>"; empty when the server did not start or reported no number.
    QString name() const { return m_name; }
    // Ends the server (SIGTERM, then SIGKILL after `ms`); whether it ended when told to.
    bool end(int ms = 10000);

    // What the server is started with: a screen of `screen`, no TCP, no reset.
    static QStringList arguments(QSize screen);

private:
    QProcess m_server;
    QString m_name;
};
