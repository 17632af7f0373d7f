#pragma once

#include <QString>
#include <QStringList>

// Applies a downloaded update once the program has quit: writes the platform's
// update script into a fresh folder only the owner can read and starts it
// detached. The script waits for the program to end, replaces the folder named
// after each "*.7z" archive in the install folder by the archive's content
// (7za), and starts the program again even when unpacking failed.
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
