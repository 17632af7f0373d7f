#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QVariantList>

class QTemporaryDir;

// The application program as a test's child process, in a home folder of its
// own (data, settings and cache folders beneath it), its peer
// synchronisation kept on this machine.
namespace AppProcess {

QString program();
// Where the program keeps its databases under `home`.
QString dataFolder(const QTemporaryDir &home);
// The settings file the program reads under `home`.
QString settingsFile(const QTemporaryDir &home);
// The program's environment: it quits by itself, as the exit button quits
// it, once its event loop has run for `quitAfterMs` (never when negative).
QProcessEnvironment environment(const QTemporaryDir &home, bool offscreen = true, int quitAfterMs = 1500);
// The same, reaching the back office (the emulator on 127.0.0.1:`port`) as
// its HTTP proxy.
QProcessEnvironment environmentWithBackOffice(const QTemporaryDir &home, quint16 port, int quitAfterMs = -1);
// For a program shown on an X server, in a sanitizer build: the system's bus
// and graphics libraries the X11 platform loads (and unloads) leave allocations
// at exit that no stack names, so its leaks go unchecked. Its memory errors are
// still found; the programs under the offscreen platform are checked whole.
void leaveX11LeaksUnchecked(QProcessEnvironment &env);

// The first column of the first row of `sql` (its values bound) in the
// program's database, read beside the running program; empty when there is none.
QString storedValue(const QString &database, const QString &sql, const QVariantList &values = {});

} // namespace AppProcess
