#pragma once

#include <QMetaType>

// The kind of a push message a service sends to the user interface; carried
// onward as int.
enum PushType : int {
    PushConfirmation = 0, // something was done
    PushNotice = 1,       // something did not happen
    PushFailure = 3,      // something failed
};
Q_DECLARE_METATYPE(PushType)
