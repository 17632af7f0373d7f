#include "updateinstaller.h"

#include "updaterexception.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

#ifdef Q_OS_WIN
// PowerShell: elevate, wait for the program to end, unpack every archive with
// the 7za.exe beside it into a staging folder, and only when all of them
// unpacked replace the installed folders; start the program again.
const char Script[] = R"PS(param([string]$ExePath, [string]$ArchivePath)
$principal = New-Object Security.Principal.WindowsPrincipal([Security.Principal.WindowsIdentity]::GetCurrent())
if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
    Start-Process powershell.exe -Verb RunAs -WindowStyle Hidden -ArgumentList @('-NoProfile', '-ExecutionPolicy', 'Bypass', '-File', "`"$PSCommandPath`"", '-ExePath', "`"$ExePath`"", '-ArchivePath', "`"$ArchivePath`"")
    exit
}
$ErrorActionPreference = 'Stop'
$exeDir = Split-Path -Parent $ExePath
$archiver = Join-Path $exeDir '7za.exe'
$stage = Join-Path $exeDir '.update-staging'
$replaced = Join-Path $exeDir '.update-replaced'
# The program's quit may take a while: its last exchange with the back office.
$ended = $false
for ($i = 0; $i -lt 240; $i++) {
    try { $stream = [IO.File]::Open($ExePath, 'Open', 'ReadWrite', 'None'); $stream.Close(); $ended = $true; break } catch { Start-Sleep -Milliseconds 500 }
}
try {
    if (-not $ended) { throw 'the program is still running' }
    foreach ($folder in @($stage, $replaced)) {
        if (Test-Path -LiteralPath $folder) { Remove-Item -LiteralPath $folder -Recurse -Force }
        New-Item -ItemType Directory -Path $folder | Out-Null
    }
    $archives = @(Get-ChildItem -Path $ArchivePath -Filter '*.7z')
    foreach ($archive in $archives) {
        $folderName = [IO.Path]::GetFileNameWithoutExtension($archive.Name)
        Write-Output "Updating $folderName"
        & $archiver x $archive.FullName ('-o' + (Join-Path $stage $folderName)) -y | Out-Null
        if ($LASTEXITCODE -ne 0) { throw "7za exit code $LASTEXITCODE" }
    }
    foreach ($archive in $archives) {
        $folderName = [IO.Path]::GetFileNameWithoutExtension($archive.Name)
        $unpacked = Join-Path $stage $folderName
        $target = Join-Path $exeDir $folderName
        $aside = Join-Path $replaced $folderName
        if (Test-Path -LiteralPath $target) { Move-Item -LiteralPath $target -Destination $aside }
        $staged = Join-Path $unpacked $folderName
        if (Test-Path -LiteralPath $staged) {
            try { Move-Item -LiteralPath $staged -Destination $target }
            catch { if (Test-Path -LiteralPath $aside) { Move-Item -LiteralPath $aside -Destination $target }; throw }
        }
        Get-ChildItem -LiteralPath $unpacked -Force | Copy-Item -Destination $exeDir -Recurse -Force
    }
} catch {
    Write-Warning "Произошла ошибка при обновлении: $_"
} finally {
    foreach ($folder in @($stage, $replaced)) {
        if (Test-Path -LiteralPath $folder) { Remove-Item -LiteralPath $folder -Recurse -Force -ErrorAction SilentlyContinue }
    }
}
Start-Process -FilePath $ExePath -WorkingDirectory $exeDir
)PS";
#else
// POSIX sh: $1 the program's pid, $2 the program, $3 the archive folder. The
// folder names come from archive names the updater has checked; the script
// checks them again before it touches anything, and only inside the install
// folder. Every archive is unpacked into a staging folder there first; the
// installed folders are replaced (by renames on the same disk) only when all
// of them unpacked, so a damaged archive leaves the program as it was.
const char Script[] = R"SH(#!/bin/sh
pid=$1
exe=$2
archives=$3
dir=$(dirname -- "$exe")
stage=$dir/.update-staging
replaced=$dir/.update-replaced

failed() {
    echo "Произошла ошибка при обновлении: $1" >&2
    return 1
}

unpack() {
    for archive in "$archives"/*.7z; do
        [ -f "$archive" ] || continue
        name=$(basename -- "$archive" .7z)
        case "$name" in
            ''|.|..|*[!A-Za-z0-9._-]*) failed "$name"; return 1 ;;
        esac
        echo "Updating $name"
        7za x "$archive" "-o$stage/$name" -y >/dev/null || { failed "$archive"; return 1; }
    done
}

# The folder named after an archive takes the installed one's place; the
# rest of the archive's content is laid over the install folder.
replace() {
    for unpacked in "$stage"/*; do
        [ -d "$unpacked" ] || continue
        name=$(basename -- "$unpacked")
        if [ -e "$dir/$name" ] && ! mv -- "$dir/$name" "$replaced/$name"; then
            failed "$dir/$name"; return 1
        fi
        if [ -e "$unpacked/$name" ] && ! mv -- "$unpacked/$name" "$dir/$name"; then
            [ -e "$replaced/$name" ] && mv -- "$replaced/$name" "$dir/$name"
            failed "$name"; return 1
        fi
        if [ -n "$(ls -A -- "$unpacked")" ] && ! cp -R -- "$unpacked/." "$dir/"; then
            failed "$name"; return 1
        fi
    done
}

# The program's quit may take a while: its last exchange with the back office.
tries=0
while [ "$tries" -lt 240 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    tries=$((tries + 1))
done
rm -rf -- "$stage" "$replaced"
if kill -0 "$pid" 2>/dev/null; then
    failed "the program is still running"
elif ! mkdir -- "$stage" "$replaced"; then
    failed "$stage"
elif unpack; then
    replace
fi
rm -rf -- "$stage" "$replaced"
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
