#pragma once

#include <QtGlobal>

#include <memory>

class QLockFile;

// A port number for a server that a test starts later, in this process or in
// a program it runs (a terminal's discovery beacon, a broker), and may start
// again on the same number. A number the kernel handed out for a bind to port
// 0 and that was let go can be taken by anybody's next socket before the
// server binds it; this one lies outside the kernel's range for such ports
// (/proc/sys/net/ipv4/ip_local_port_range), so only a program that names it
// takes it, and a lock file held for this object's life keeps it from every
// other test process. It was free for TCP and UDP when it was reserved.
class ReservedPort
{
public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort &) = delete;
    ReservedPort &operator=(const ReservedPort &) = delete;

    // 0 when no port could be reserved.
    quint16 number() const { return m_number; }

private:
    std::unique_ptr<QLockFile> m_lock;
    quint16 m_number = 0;
};
