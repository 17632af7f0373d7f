#include "failurenotifierspy.h"

FailureNotifierSpy::FailureNotifierSpy()
{
    m_previous = DBService::setFailureNotifier([this](const QString &shownTitle, const QString &shownText) {
        title = shownTitle;
        text = shownText;
    });
}

FailureNotifierSpy::~FailureNotifierSpy()
{
    DBService::setFailureNotifier(m_previous);
}
