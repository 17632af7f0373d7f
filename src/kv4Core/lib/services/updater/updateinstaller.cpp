#include "updateinstaller.h"

#include "updaterexception.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

#ifdef Q_OS_WIN
// PowerShell: elevate, wait for the program, unpack each archive with the
// 7za.exe beside it, start the program again.
const char Script[] = R"PS(param([string]$ExePath, [string]$ArchivePath)
$principal = New-Object Security.Principal.WindowsPrincipal([Security.Principal.WindowsIdentity]::GetCurrent())
if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
    Start-Process powershell.exe -Verb RunAs -WindowStyle Hidden -ArgumentList @('-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', "`"$PSCommandPath`"", '-ExePath', "`"$ExePath`"", '-ArchivePath', "`"$ArchivePath`"")
    exit
}
$ErrorActionPreference = 'Stop'
$exeDir = Split-Path -Parent $ExePath
$archiver = Join-Path $exeDir '7za.exe'
for ($i = 0; $i -lt 20; $i++) {
    try { $stream = [IO.File]::Open($ExePath, 'Open', 'ReadWrite', 'None'); $stream.Close(); break } catch { Start-Sleep -Milliseconds 500 }
}
try {
    foreach ($archive in Get-ChildItem -Path $ArchivePath -Filter '*.7z') {
        $folderName = [IO.Path]::GetFileNameWithoutExtension($archive.Name)
        Write-Output "Updating $folderName"
        $target = Join-Path $exeDir $folderName
        if (Test-Path $target) { Remove-Item -Recurse -Force $target }
        & $archiver x $archive.FullName "-o$exeDir" -y
        if ($LASTEXITCODE -ne 0) { throw "7za exit code $LASTEXITCODE" }
    }
} catch {
    Write-Warning "Произошла ошибка при обновлении: $_"
}
Start-Process -FilePath $ExePath -WorkingDirectory $exeDir
)PS";
#else
// POSIX sh: $1 the program's pid, $2 the program, $3 the archive folder. The
// folder names come from archive names the updater has checked; the script
// checks them again before it deletes anything, and only inside the install folder.
const char Script[] = R"SH(#!/bin/sh
pid=$1
exe=$2
archives=$3
dir=$(dirname -- "$exe")
tries=0
while [ "$tries" -lt 20 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    tries=$((tries + 1))
done
for archive in "$archives"/*.7z; do
    [ -f "$archive" ] || continue
    name=$(basename -- "$archive" .7z)
    echo "Updating $name"
    case "$name" in
        ''|.|..|*[!A-Za-z0-9._-]*) echo "Произошла ошибка при обновлении: $name" >&2; break ;;
    esac
    if ! rm -rf -- "${dir:?}/$name" || ! 7za x "$archive" "-o$dir" -y >/dev/null; then
        echo "Произошла ошибка при обновлении: $archive" >&2
        break
    fi
done
cd -- "$dir" && exec "$exe"
)SH";
#endif

} // namespace

QByteArray UpdateInstaller::scriptText()
{
    return QByteArray(Script);
}

QString UpdateInstaller::scriptName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("update.ps1");
#else
    return QStringLiteral("update.sh");
#endif
}

void UpdateInstaller::install(const QString &tempDir, const QString &archiveDir, const QString &exePath)
{
    // A fresh folder, made with owner-only permissions, so nobody else can put
    // their own script where ours is started from.
    QTemporaryDir folder(tempDir + QStringLiteral("/installer-XXXXXX"));
    if (!folder.isValid())
        throw UpdaterException(UpdaterException::CannotWrite);
    folder.setAutoRemove(false);
    QFile script(folder.filePath(scriptName()));
#ifdef Q_OS_WIN
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text;
#else
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Truncate;
#endif
    const QByteArray text = scriptText();
    if (!script.open(mode) || script.write(text) != text.size() || !script.flush())
        throw UpdaterException(UpdaterException::CannotWrite);
    script.close();

#ifdef Q_OS_WIN
    launch(QStringLiteral("powershell"),
           {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-File"), script.fileName(), QStringLiteral("-ExePath"), exePath,
            QStringLiteral("-ArchivePath"), archiveDir});
#else
    launch(QStringLiteral("/bin/sh"), {script.fileName(), QString::number(QCoreApplication::applicationPid()),
                                       exePath, archiveDir});
#endif
    quitProgram();
}

void UpdateInstaller::launch(const QString &program, const QStringList &arguments)
{
    QProcess::startDetached(program, arguments);
}

void UpdateInstaller::quitProgram()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}
