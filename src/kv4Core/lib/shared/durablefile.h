#pragma once

#include <QFile>
#include <QString>

// The one way the program replaces a file it depends on (the message
// counters, the PIN attempts, a script or an archive it hands on). The new
// content goes to a file of its own beside the old one ("<name>.new", owner
// only), written unbuffered so that a full disk shows at the write itself;
// commit() hands it to the disk (fsync) and closes it, renames it over the
// old file and syncs the folder, each step checked. Until the rename the old
// file stays whole; a failure at any step removes the new file and is
// reported (errorString()): never an empty or partial file, never a success
// that was none. One writer per path at a time (each owner writes under its
// own lock).
class DurableFile
{
public:
    explicit DurableFile(QString path);
    // An uncommitted new file is removed.
    ~DurableFile();
    DurableFile(const DurableFile &) = delete;
    DurableFile &operator=(const DurableFile &) = delete;

    // Replaces `path` with `bytes`. False when it could not, `error` then
    // says why and the old file is as it was.
    [[nodiscard]] static bool write(const QString &path, const QByteArray &bytes, QString *error);

    // Creates the new file, empty; false when it cannot be created.
    [[nodiscard]] bool open();
    // The new file, open for reading and writing, unbuffered.
    QFile &device() { return m_file; }
    // Puts the new file in place of the old; false when any step failed,
    // a write to device() before included.
    [[nodiscard]] bool commit();
    QString errorString() const { return m_error; }

private:
    // The new file; a write that does not go through whole is remembered
    // (a short write sets no error of QFile's own).
    class Device : public QFile
    {
    public:
        int failure() const { return m_failure; }
        void clearFailure() { m_failure = 0; }

    protected:
        qint64 writeData(const char *data, qint64 size) override;

    private:
        int m_failure = 0;
    };

    bool fail(const char *step, int error);
    void discard();

    QString m_path;
    QString m_newPath;
    Device m_file;
    int m_fd = -1;
    QString m_error;
};
