#pragma once

#include "services/logs/logretention.h"

// How long the terminal keeps what it no longer needs: the settings group
// "retention", read when the retention service starts. A value that is
// missing, not a whole number or below 1 takes its default (with a warning
// for a wrong one): a day count of 0 would mean "everything".
//   interval_minutes      between two clean-up runs (360)
//   start_delay_seconds   from the start of the services to the first run (300)
//   shift_days            closed shifts (90; the latest general shift and
//                         each member's latest personal shift always stay)
//   log_days              marking-code requests, print and fiscal-register tasks,
//                         and the records of the logs database that are sent
//                         or below the push level (30)
//   log_rows              rows the logs database holds at most (200000)
//   order_days            closed or deleted orders with their content (30)
//   file_days             files under "kkt-logs" and a left-over "kkt-logs.zip" (30)
//   vacuum_free_pages     compaction runs when the point database has at least
//   vacuum_free_percent   this many free pages (2048) making up at least this
//                         share of its pages (20)
struct RetentionSettings
{
    int intervalMinutes = 360;
    int startDelaySeconds = 300;
    int shiftDays = 90;
    int logDays = 30;
    int logRows = LogRetention::DefaultMaxRows;
    int orderDays = 30;
    int fileDays = 30;
    int vacuumFreePages = 2048;
    int vacuumFreePercent = 20;

    // From the application's settings store.
    static RetentionSettings read();
};
