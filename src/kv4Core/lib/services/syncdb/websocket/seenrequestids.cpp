/*
 * A set answers lookups, while a queue in arrival order picks what to forget.
 */
#include "seenrequestids.h"

bool SeenRequestIds::remember(const QString &id)
{
    if (m_ids.contains(id))
        return false;
    m_ids.insert(id);
    m_order.enqueue(id);
    while (m_order.size() > m_capacity)
        m_ids.remove(m_order.dequeue());
    return true;
}
