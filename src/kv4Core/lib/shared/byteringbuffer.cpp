#include "byteringbuffer.h"

ByteRingBuffer::ByteRingBuffer(int capacity)
    : m_capacity(qMax(1, capacity)), m_storage(m_capacity, '\0')
{
}

bool ByteRingBuffer::push(char byte)
{
    m_storage[m_end] = byte;
    m_end = (m_end + 1) % m_capacity;
    if (m_full)
        m_start = (m_start + 1) % m_capacity;
    m_full = m_end == m_start;
    return m_full;
}

int ByteRingBuffer::append(const QByteArray &bytes)
{
    for (char byte : bytes)
        push(byte);
    return int(bytes.size());
}

int ByteRingBuffer::size() const
{
    if (m_full)
        return m_capacity;
    const int used = m_end - m_start;
    return used < 0 ? used + m_capacity : used;
}

void ByteRingBuffer::clear()
{
    m_start = 0;
    m_end = 0;
    m_full = false;
}

int ByteRingBuffer::indexOf(const QByteArray &pattern) const
{
    const int length = int(pattern.size());
    if (length == 0 || isEmpty() || length > size())
        return -1;
    for (int j = 0; j <= size() - length; ++j) {
        int matched = 0;
        while (matched < length && at(j + matched) == pattern.at(matched))
            ++matched;
        if (matched == length)
            return j;
    }
    return -1;
}

QByteArray ByteRingBuffer::last(int count) const
{
    const int n = qBound(0, count, size());
    const int first = (m_start + size() - n) % m_capacity;
    const int head = qMin(n, m_capacity - first);
    return m_storage.mid(first, head) + m_storage.left(n - head);
}

QByteArray ByteRingBuffer::mid(int pos, int length) const
{
    const int stored = size();
    if (stored == 0 || length == 0)
        return {};
    if (pos < 0)
        pos = qMax(0, pos + stored);
    if (length < 0)
        length = stored - pos % stored;
    pos %= stored;
    // Never past the newest byte: what lies beyond it is no longer stored.
    length = qMin(length, stored - pos);
    QByteArray bytes;
    bytes.reserve(length);
    for (int i = 0; i < length; ++i)
        bytes.append(at(pos + i));
    return bytes;
}
