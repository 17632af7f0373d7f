#include "updateinstaller.h"

#include "updaterexception.h"

#include "shared/durablefile.h"
#include "shared/logmessage.h"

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
// POSIX sh: $1 the program's pid, or its pid and its start time (the 22nd
// field of /proc/<pid>/stat) as "pid:start", $2 the program, $3 the archive
// folder, then the program's own arguments, passed on when it starts again.
// One script at a time works on an install folder: each holds an exclusive
// lock on the folder's parent (flock) from its start until it starts the
// program, and a second one waits for it. The new version is built whole in
// a staging folder beside the install folder (a copy of the installed one
// with every archive applied and checked); only then the install folder is
// swapped for it in one step by korvantis-exchange-folders, the installed
// program's helper, so that the install folder's name is never missing. An
// installed version without the helper, or a file system that cannot
// exchange, gets two renames on the same disk instead. A journal beside them
// names the step reached, so that the next run puts a killed or failed swap
// right: whatever lies under the install folder's name is whole (the old
// version, or the checked new one) and stays; between the two renames the
// checked new one goes in place. A copy is deleted only while the install
// folder itself is there. An update is tried once for a program's run: the
// script that tries it marks the archive folder with the program's pid and
// the archives first, so a second script started for the same update only
// starts the program (which its single-instance lock refuses beside a live
// copy). Names are taken apart
// by the shell's own expansions, never by command substitution, which would
// drop a trailing newline.
const char Script[] = R"SH(#!/bin/sh
case "$1" in
    *:*) pid=${1%%:*}; started=${1#*:} ;;
    *) pid=$1; started= ;;
esac
exe=$2
archives=$3
shift 3
exeDir=${exe%/*}
[ -n "$exeDir" ] || exeDir=/
# The real path, with a trailing newline of its own kept: "x" stands after
# the newline that pwd adds, and both go.
dir=$(cd -- "$exeDir" 2>/dev/null && pwd -P && echo x) && dir=${dir%??} || dir=$exeDir
parent=${dir%/*}
[ -n "$parent" ] || parent=/
base=${dir##*/}
stage=$parent/.$base.update-staging
replaced=$parent/.$base.update-replaced
journal=$parent/.$base.update-journal
done_mark=$archives/.update-done
exchanger=$dir/korvantis-exchange-folders
step=0

failed() {
    echo "Произошла ошибка при обновлении: $1" >&2
    return 1
}

# Every step is numbered on standard output. A test names one in
# KV_UPDATE_TEST_STOP_AT: the script stops itself there (SIGSTOP) and the test
# kills it or fills the disk before it goes on.
reach() {
    step=$((step + 1))
    echo "step $step $1"
    if [ "${KV_UPDATE_TEST_STOP_AT:-0}" = "$step" ]; then
        kill -STOP $$
    fi
}

# Removes a folder of ours whole, also where a read-only install folder
# made its copy read-only; false when anything of it is left.
remove_tree() {
    if [ -e "$1" ] || [ -L "$1" ]; then
        [ -L "$1" ] || chmod -R u+w -- "$1" 2>/dev/null
        rm -rf -- "$1"
    fi
    ! [ -e "$1" ] && ! [ -L "$1" ]
}

# Renames a folder to a name that must be free: never into a folder that
# stands there (mv would put it inside).
rename_folder() {
    if [ -e "$2" ] || [ -L "$2" ]; then
        failed "$2 is in the way"
        return 1
    fi
    mv -T -- "$1" "$2"
}

# The journal is written beside and renamed over, so it holds one whole word.
record() {
    printf '%s\n' "$1" >"$journal.new" && sync -f -- "$journal.new" && mv -f -- "$journal.new" "$journal"
}

# Puts a left-over update right: the install folder is whole again and
# nothing else of an update is left beside it.
recover() {
    state=$(cat -- "$journal" 2>/dev/null)
    if [ ! -d "$dir" ]; then
        # Killed between the two renames: the checked new version goes in place,
        # or else the old one goes back. (After an exchange the install folder
        # holds the new version and stays; the old one under the staging name
        # goes below.)
        if [ "$state" = swapping ] && [ -d "$stage" ]; then
            rename_folder "$stage" "$dir" || { failed "$stage"; return 1; }
        elif [ -d "$replaced" ]; then
            rename_folder "$replaced" "$dir" || { failed "$replaced"; return 1; }
        else
            failed "$dir"; return 1
        fi
    fi
    # An earlier script set folders aside inside the install folder.
    if [ -d "$dir/.update-replaced" ]; then
        for aside in "$dir/.update-replaced"/* "$dir/.update-replaced"/.[!.]*; do
            name=${aside##*/}
            if [ -e "$aside" ] && [ ! -e "$dir/$name" ]; then
                mv -- "$aside" "$dir/$name" || { failed "$aside"; return 1; }
            fi
        done
    fi
    for left in "$stage" "$replaced" "$dir/.update-staging" "$dir/.update-replaced"; do
        remove_tree "$left" || { failed "$left"; return 1; }
    done
    rm -f -- "$journal" "$journal.new"
}

# Every link under $1 must stay inside it: none absolute, none that resolves
# (through any other link) to a place outside.
links_stay_inside() {
    find "$1" -type l -exec sh -c '
        root=$(realpath -- "$1") || exit 1
        shift
        for link do
            case $(readlink -- "$link") in /*) echo "$link"; exit 1 ;; esac
            target=$(realpath -m -- "$link" 2>/dev/null) || { echo "$link"; exit 1; }
            case $target in "$root" | "$root"/*) ;; *) echo "$link"; exit 1 ;; esac
        done' sh "$1" {} + >&2
}

# Unpacks one archive into the staging folder: the folder named after the
# archive takes the installed one's place, the rest is laid over the top.
apply() {
    archive=$1
    name=${archive##*/}
    name=${name%.7z}
    case "$name" in
        ''|.|..|*[!A-Za-z0-9._-]*) failed "$name"; return 1 ;;
    esac
    unpacked=$stage/.unpack/$name
    reach "unpack $name"
    echo "Updating $name"
    7za x "$archive" "-o$unpacked" -y >/dev/null || { failed "$archive"; return 1; }
    links_stay_inside "$unpacked" || { failed "$name: a link leads outside"; return 1; }
    reach "apply $name"
    if [ -e "$unpacked/$name" ] || [ -L "$unpacked/$name" ]; then
        remove_tree "$stage/$name" && mv -T -- "$unpacked/$name" "$stage/$name" || { failed "$name"; return 1; }
    fi
    if [ -n "$(ls -A -- "$unpacked")" ]; then
        cp -a -- "$unpacked/." "$stage/" || { failed "$name"; return 1; }
    fi
    remove_tree "$unpacked"
}

install_update() {
    reach "journal staging"
    record staging || { failed "$journal"; return 1; }
    reach "copy"
    # The staging name is free here (put right above): cp would copy into a
    # folder that stood there.
    [ ! -e "$stage" ] || { failed "$stage is in the way"; return 1; }
    cp -a -T -- "$dir" "$stage" || { failed "$stage"; return 1; }
    for archive in "$archives"/*.7z; do
        [ -f "$archive" ] || continue
        apply "$archive" || return 1
    done
    remove_tree "$stage/.unpack" || { failed "$stage"; return 1; }
    reach "sync"
    sync -f -- "$stage" || { failed "$stage"; return 1; }
    reach "journal swapping"
    record swapping || { failed "$journal"; return 1; }
    reach "exchange"
    # The helper fails only with nothing moved: then the two renames.
    if [ ! -x "$exchanger" ] || ! "$exchanger" "$dir" "$stage"; then
        reach "set aside"
        rename_folder "$dir" "$replaced" || { failed "$dir"; return 1; }
        reach "put in place"
        rename_folder "$stage" "$dir" || { failed "$stage"; return 1; }
    fi
    sync -f -- "$dir"
    reach "journal swapped"
    record swapped
    reach "remove old"
    remove_tree "$replaced" && remove_tree "$stage" && rm -f -- "$journal" "$journal.new"
}

# Whether the pid still names the program: a process of another start time
# under its pid came after it.
program_running() {
    kill -0 "$pid" 2>/dev/null || return 1
    [ -n "$started" ] || return 0
    stat=$(cat -- "/proc/$pid/stat" 2>/dev/null) || return 0
    set -- ${stat##*) }
    [ "${20}" = "$started" ]
}

# Whether the archive folder holds an update not yet tried for this run of
# the program (its pid and the archives as they lie); it is marked tried
# before anything is touched, so a second script for the same update never
# installs under the program the first one started.
untried_update() {
    for archive in "$archives"/*.7z; do
        if [ -f "$archive" ]; then
            tried=$( { printf '%s\n' "$pid"; ls -ln --full-time -- "$archives"/*.7z; } | cksum)
            [ "$(cat -- "$done_mark" 2>/dev/null)" != "$tried" ] || return 1
            printf '%s\n' "$tried" >"$done_mark" || { failed "$done_mark"; return 1; }
            return 0
        fi
    done
    return 1
}

# One script at a time: the lock is on the install folder's parent, which no
# step renames; it is let go when the program starts (or the script ends).
locked=false
if exec 9<"$parent" && flock 9; then
    locked=true
else
    failed "no lock on $parent"
fi
reach "wait"
# The program's quit may take a while: its last exchange with the back office.
# A program that has not ended by then (or one the script cannot tell) is left
# running and nothing is installed; it is started all the same, and its
# single-instance lock refuses the second copy.
tries=0
ended=true
case "$pid" in
    '' | 0 | *[!0-9]*) failed "no program to wait for: $pid"; ended=false ;;
esac
while $ended && program_running; do
    if [ "$tries" -ge "${KV_UPDATE_WAIT_TRIES:-240}" ]; then
        failed "the program is still running"
        ended=false
        break
    fi
    sleep "${KV_UPDATE_WAIT_STEP:-0.5}"
    tries=$((tries + 1))
done
if $locked && $ended && recover && untried_update; then
    install_update || recover
fi
reach "start"
exec 9<&-
cd -- "$dir" 2>/dev/null || cd /
exec "$exe" "$@"
)SH";
#endif

#ifndef Q_OS_WIN
// This program's pid and, where /proc tells it, its start time ("pid:start"),
// so the script tells the program from a later process under the same pid.
QString programId()
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return pid;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The fields after the name start at the third; the start time is the 22nd.
    if (fields.size() < 20 || fields.at(19).isEmpty())
        return pid;
    return pid + QLatin1Char(':') + QString::fromLatin1(fields.at(19));
}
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
    const QString script = folder.filePath(scriptName());
    QString error;
    if (!DurableFile::write(script, scriptText(), &error)) {
        KV_LOG(LogCritical, "UpdateInstaller::install", "[UPDATE] op=install status=error msg=" << error);
        throw UpdaterException(UpdaterException::CannotWrite);
    }

#ifdef Q_OS_WIN
    launch(QStringLiteral("powershell"),
           {QStringLiteral("-NoProfile"), QStringLiteral("-ExecutionPolicy"), QStringLiteral("Bypass"),
            QStringLiteral("-File"), script, QStringLiteral("-ExePath"), exePath,
            QStringLiteral("-ArchivePath"), archiveDir});
#else
    // The program starts again with the arguments it was given (its back office, broker, ...).
    launch(QStringLiteral("/bin/sh"), QStringList{script, programId(), exePath, archiveDir}
                                          + QCoreApplication::arguments().mid(1));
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
