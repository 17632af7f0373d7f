#pragma once

#include "flowbench.h"

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

// A point database for the money flows, driven through the dispatcher: order
// o-1 (selected, in shift shift-1) empty; positions of two legal entities:
// 7 (le-1, 1000), 8 (le-2, 1000), 10 (le-1, 50), 11 (le-2, 150, at most
// 50 % off, sold by weight), the draft drink 9 (le-1, 100 a litre) poured from keg
// k-1 of 30 l; modifier option 3 (30) of group 1; n-plus-one promotion 5 (every
// second line of any position, 100 % off); catalogue discount 6 (10 %);
// client c-1 with the client discount 12 (10 %). The user holds every right.
class MoneyPoint
{
public:
    MoneyPoint();

    FlowBench &bench() { return *m_bench; }
    FlowBench::Outcome run(const QString &flow, const QJsonObject &args);
    // The uuid of the line the last run that made any made (the last one when
    // it made several).
    QString lastLine() const { return m_lastLine; }
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Every row of the tables a money flow writes, and of the journal, as
    // text under "table/uuid" ("sync/id" for the journal): equal dumps mean
    // nothing was written.
    QMap<QString, QString> dump();
    // Whether a change of the dump's row under `key` must have a journal row:
    // not the journal itself, nor what this terminal keeps to itself (the
    // typed receipt sums).
    static bool journalled(const QString &key);
    // The first keys in which two dumps differ, for a failure message.
    static QString difference(const QMap<QString, QString> &before, const QMap<QString, QString> &after);

private:
    std::unique_ptr<FlowBench> m_bench;
    QSet<QString> m_knownLines;
    QString m_lastLine;
};
