#pragma once

#include <QString>
#include <QStringList>

// Applies a downloaded update once the program has quit: writes the platform's
// update script into a fresh folder only the owner can read and starts it
// detached. One script at a time works on an install folder (an exclusive
// lock on its parent; a second one waits and then only starts the program).
// The script waits for the program to end (up to two minutes: its quit may
// wait for a last exchange with the back office; a program still running then
// gets nothing installed under it), builds the new version whole beside the
// install folder from every "*.7z" archive (7za), refusing links that lead
// outside it, and swaps it in by renames with a journal, so that a kill or a
// full disk at any point leaves the old version or the new one whole. After
// its wait it starts the program again with its arguments in every case: the
// program's single-instance lock refuses a copy beside a live one.
class UpdateInstaller
{
public:
    virtual ~UpdateInstaller() = default;

    // Writes the script, starts it and quits the program. Throws UpdaterException
    // -4 when the script cannot be written (nothing is started, the program goes
    // on). Whether the start succeeds is not checked: the program quits either way.
    void install(const QString &tempDir, const QString &archiveDir, const QString &exePath);

    // The script for this platform, and the name it is written under.
    static QByteArray scriptText();
    static QString scriptName();

protected:
    // Starts `program` detached; a test replaces it to record the call.
    virtual void launch(const QString &program, const QStringList &arguments);
    virtual void quitProgram();
};
