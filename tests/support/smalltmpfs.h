#pragma once

#include <QString>
#include <QTemporaryDir>

// A file system of its own, small enough to fill: a tmpfs of `bytes` mounted
// on a fresh temporary folder for the fixture's lifetime (mounting needs
// root, as the tests and CI run; `mounted()` says whether it worked and
// `why()` why not). `fill()` takes the last free byte with a ballast file,
// `free()` gives it back.
class SmallTmpfs
{
public:
    explicit SmallTmpfs(qint64 bytes = 64 * 1024);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // True once a write of even one more byte fails for want of space.
    bool fill();
    void free();

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
