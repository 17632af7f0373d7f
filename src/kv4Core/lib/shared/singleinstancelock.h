#pragma once

class QLockFile;

// Takes "file.lock" in the application's data folder, so that a second process
// working on the same point database can see that one is already running.
// The lock file object is handed to the caller through `lock` whatever the
// outcome; the caller owns it, and deleting it releases the lock. Returns true
// when the lock was taken (waiting at most 100 ms). A lock left by a process
// that no longer runs counts as stale and is taken over.
bool SingleInstanceLock(QLockFile **lock);
