#pragma once

#include <QByteArray>

// A fixed-capacity ring keeping the most recent bytes of a stream (for example
// the last bytes read from a serial device). Logical position 0 is the oldest
// stored byte; once full, each new byte overwrites the oldest one.
class ByteRingBuffer
{
public:
    // An empty ring of `capacity` bytes (at least one).
    explicit ByteRingBuffer(int capacity);

    // Appends one byte; true when the ring is full afterwards.
    bool push(char byte);
    // Pushes the bytes in order; returns how many were given.
    int append(const QByteArray &bytes);

    bool isEmpty() const { return !m_full && m_start == m_end; }
    int size() const;
    int capacity() const { return m_capacity; }
    // Empties the ring; capacity and storage stay.
    void clear();

    // Logical position of the first occurrence of `pattern`, or -1.
    int indexOf(const QByteArray &pattern) const;
    // The `count` newest bytes (all of them when fewer are stored), oldest first.
    QByteArray last(int count) const;
    // `length` bytes from logical position `pos`. A negative `pos` counts from
    // the newest end; a negative `length` takes everything up to the newest byte.
    QByteArray mid(int pos, int length) const;

private:
    char at(int position) const { return m_storage.at((m_start + position) % m_capacity); }

    int m_capacity;
    int m_start = 0;
    int m_end = 0;
    bool m_full = false;
    QByteArray m_storage;
};
