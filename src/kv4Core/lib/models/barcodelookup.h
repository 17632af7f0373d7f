#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>

#include <vector>

class Barcode;
class MarkCode;

// The index behind BarcodeModel::barcodeByCode, kept apart from the shown
// rows. Each product (MarkCode::productKey) met in the list keeps one compact
// record of its first entry, 32 bytes, in a table addressed by a hash of the
// key, so a lookup reads one slot and one record whatever the list's size. A
// record holds the whole entry when it can (a code of at most 17 digits,
// times below 2^32, no recipe); otherwise it names the entry's row.
class BarcodeLookup
{
public:
    BarcodeLookup();
    ~BarcodeLookup();

    // Indexes `rows` (the list in its order) in place of what was indexed.
    void rebuild(const QList<Barcode> &rows);
    // A copy of the first entry of `rows` (the list given to rebuild) whose
    // code is the same product as `code`; a default barcode when none is.
    Barcode find(const MarkCode &code, const QList<Barcode> &rows) const;

private:
    struct Record
    {
        quint64 key;
        // The entry's code as digitsNumber gives it; 0 when the entry is read from its row.
        quint64 code;
        qint32 id;
        qint32 menuId;
        quint32 createdAt;
        quint32 updatedAt;
    };
    // One place of the open table: the record's number plus one (0: free)
    // and bits of the key's hash that tell most other keys apart unread.
    struct Slot
    {
        quint32 tag;
        quint32 record;
    };

    void insert(quint64 key, const Barcode &row, int rowNumber);
    int recordOf(quint64 key) const;
    Barcode entry(int record, const QList<Barcode> &rows) const;

    std::vector<Record> m_records;
    // The row of each record, read when the record does not hold the whole entry.
    std::vector<int> m_rowOf;
    std::vector<Slot> m_slots;
    int m_shift = 64;
    // Products whose key is not a number of at most 17 digits (rare): their record by key text.
    QHash<QByteArray, int> m_byText;
};
