#pragma once

#include "services/db/dbservice.h"

// Keeps what the database service would show the user in a message box when a
// migration fails, for its lifetime.
class FailureNotifierSpy
{
public:
    FailureNotifierSpy();
    ~FailureNotifierSpy();

    QString title;
    QString text;

private:
    DBService::FailureNotifier m_previous;
};
