#pragma once

#include <QString>

// One back-office call at a time about one record. A flow that calls the back
// office directly and then writes the record, and the replay of a call queued
// about the same record, each hold the record's turn until they are done, so
// that the back office gets their calls in the order they were made and a
// queued call dropped by a later one is never sent after it. A turn is
// released when its holder is destroyed, on whichever thread. The empty key
// names no record: its turn is always free.
class RecordTurn
{
public:
    RecordTurn() = default;
    ~RecordTurn();
    RecordTurn(RecordTurn &&other) noexcept;
    RecordTurn &operator=(RecordTurn &&other) noexcept;
    RecordTurn(const RecordTurn &) = delete;
    RecordTurn &operator=(const RecordTurn &) = delete;

    // Waits up to `timeoutMs` for the turn of `key`; a turn not held when it
    // stays taken. Blocks the calling thread: never on the main thread.
    static RecordTurn take(const QString &key, int timeoutMs);
    // The turn of `key` when nobody holds it; otherwise a turn not held.
    static RecordTurn tryTake(const QString &key);
    // How many callers of `take` wait for the turn of `key` now.
    static int waiting(const QString &key);

    bool held() const { return m_held; }
    // The record this turn is of, while it is held; empty otherwise.
    QString key() const { return m_held ? m_key : QString(); }
    void release();

private:
    RecordTurn(QString key, bool held) : m_key(std::move(key)), m_held(held) {}

    QString m_key;
    bool m_held = false;
};
