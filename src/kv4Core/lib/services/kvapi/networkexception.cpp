#include "networkexception.h"

#include <QCoreApplication>

namespace {

QString networkTr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

QString NetworkException::text() const
{
    if (isRequestTooLarge())
        return networkTr("Запрос слишком велик для сервера");
    switch (error) {
    // The first letter of the next two is a Latin C, as the texts have always been.
    case QNetworkReply::ConnectionRefusedError: return networkTr("Cервер отказал в подключении");
    case QNetworkReply::RemoteHostClosedError: return networkTr("Cервер преждевременно разорвал соединение");
    case QNetworkReply::HostNotFoundError: return networkTr("Имя хоста не найдено");
    case QNetworkReply::TimeoutError: return networkTr("Время ожидания подключения к серверу истекло");
    case QNetworkReply::OperationCanceledError: return networkTr("Запрос был отменен");
    case QNetworkReply::SslHandshakeFailedError: return networkTr("Не удалось установить связь по протоколу SSL/TLS");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return networkTr("Соединение было прервано из-за отключения от сети");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return networkTr("Запрос в настоящее время запрещен из-за политики платформы");
    case QNetworkReply::TooManyRedirectsError: return networkTr("Слишком много перенаправлений");
    case QNetworkReply::InsecureRedirectError:
        return networkTr("При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с "
                  "зашифрованного протокола (https) на незашифрованный (http)");
    case QNetworkReply::ProxyConnectionRefusedError: return networkTr("В подключении к прокси-серверу было отказано");
    case QNetworkReply::ProxyConnectionClosedError: return networkTr("Прокси-сервер преждевременно разорвал соединение");
    case QNetworkReply::ProxyNotFoundError: return networkTr("Имя прокси-сервера не было найдено");
    case QNetworkReply::ProxyTimeoutError: return networkTr("Время ожидания подключения к прокси-серверу истекло,");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return networkTr("Прокси-сервер требует аутентификации для выполнения запроса");
    case QNetworkReply::UnknownProxyError: return networkTr("Неизвестная ошибка прокси");
    case QNetworkReply::ContentAccessDenied: return networkTr("Требуется авторизация");
    case QNetworkReply::ContentOperationNotPermittedError:
        return networkTr("Запрошенная операция с удаленным контентом запрещена");
    case QNetworkReply::ContentNotFoundError: return networkTr("Контент не был найден на сервере");
    case QNetworkReply::AuthenticationRequiredError: return networkTr("Требуется аутентификация");
    case QNetworkReply::ContentReSendError: return networkTr("Запрос не удалось отправить повторно");
    case QNetworkReply::ContentConflictError:
        return networkTr("Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.");
    case QNetworkReply::ContentGoneError: return networkTr("запрошенный ресурс больше не доступен на сервере");
    case QNetworkReply::UnknownContentError: return networkTr("Неизвестная ошибка запроса");
    case QNetworkReply::ProtocolUnknownError: return networkTr("Неизвестный протокол");
    case QNetworkReply::ProtocolInvalidOperationError:
        return networkTr("Операция невалидна на уровне протокола (%1)").arg(httpStatus);
    case QNetworkReply::ProtocolFailure: return networkTr("Ошибка протокола");
    case QNetworkReply::InternalServerError: return networkTr("Внутрення ошибка сервера");
    case QNetworkReply::OperationNotImplementedError:
        return networkTr("Сервер не поддерживает функциональность, необходимую для выполнения запроса.");
    case QNetworkReply::ServiceUnavailableError: return networkTr("В данный момент сервер не может обработать запрос.");
    case QNetworkReply::UnknownServerError: return networkTr("Неизвестная ошибка сервера");
    case UnknownContentEncodingError: return networkTr("Неизвестный тип данных от сервера");
    case ReplyParseError: return networkTr("Неудалось разобрать ответ от сервера");
    case ReplyTooLargeError: return networkTr("Ответ сервера слишком велик");
    default: return networkTr("Неизвестная ошибка сети");
    }
}

bool NetworkException::isTransient() const
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

bool NetworkException::isAnswerAboutRequest() const
{
    const int status = replyStatus != 0 ? replyStatus : (httpStatus > 1 ? httpStatus : 0);
    switch (status) {
    case 401: // the token or the terminal refused
    case 403:
    case 407: // a proxy that wants a login stands between the terminal and the back office
        return false;
    default:
        return status >= 400 && status < 500;
    }
}
