#pragma once

#include <QByteArray>

// A scanned product code split once into its parts: a GS1 marking code ("01" +
// 14-digit product number, "21" + serial ended by the group separator, then the
// rest), a plain barcode, or an in-store scale label (first digit 2).
class MarkCode
{
public:
    MarkCode() = default;
    explicit MarkCode(const QByteArray &scanned);

    QByteArray code() const { return m_code; }
    QByteArray gtin() const { return m_gtin; }
    QByteArray shortGtin() const { return m_shortGtin; }
    QByteArray serial() const { return m_serial; }
    QByteArray tail() const { return m_tail; }

    bool hasSerial() const { return !m_serial.isEmpty(); }
    // The form in which a receipt item stores its marking code.
    QString toBase64() const;
    bool isWeightCode() const;
    // Kilograms carried by a scale label.
    double weight() const;
    // The article number of a scale label: five bytes of the product number from offset 2.
    QByteArray itemCode() const;
    bool sameProduct(const QByteArray &otherScanned) const;
    // What `sameProduct` compares, as one key: two codes are the same product
    // exactly when their keys are equal (a scale label's article number, or
    // the GTIN without leading zeros, each marked with its kind).
    QByteArray productKey() const;
    // The code before its first group separator; without one, its first 21 bytes
    // when it is longer than 21 bytes.
    QByteArray identityPart() const;
    bool hasGroupSeparator() const;
    // The code with every group separator written as the six characters \u001d.
    QByteArray escapedCode() const;
    // The base-80 number of the four bytes at offsets 21 to 24 (0 when the code is shorter).
    int base80Value() const;

private:
    QByteArray m_code;
    QByteArray m_gtin;
    QByteArray m_shortGtin;
    QByteArray m_serial;
    QByteArray m_tail;
};
