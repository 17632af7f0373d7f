#pragma once

#include <QString>

// The verdict of one business rule: allowed, or refused with the text to show.
struct AccessResult
{
    QString message;
    bool allowed = false;
};
