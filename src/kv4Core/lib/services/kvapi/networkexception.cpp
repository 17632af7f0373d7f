#include "networkexception.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

QString NetworkException::text() const
{
    switch (error) {
    // The first letter of the next two is a Latin C, as the texts have always been.
    case QNetworkReply::ConnectionRefusedError: return tr("Cервер отказал в подключении");
    case QNetworkReply::RemoteHostClosedError: return tr("Cервер преждевременно разорвал соединение");
    case QNetworkReply::HostNotFoundError: return tr("Имя хоста не найдено");
    case QNetworkReply::TimeoutError: return tr("Время ожидания подключения к серверу истекло");
    case QNetworkReply::OperationCanceledError: return tr("Запрос был отменен");
    case QNetworkReply::SslHandshakeFailedError: return tr("Не удалось установить связь по протоколу SSL/TLS");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return tr("Соединение было прервано из-за отключения от сети");
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return tr("Запрос в настоящее время запрещен из-за политики платформы");
    case QNetworkReply::TooManyRedirectsError: return tr("Слишком много перенаправлений");
    case QNetworkReply::InsecureRedirectError:
        return tr("При отслеживании перенаправлений API сетевого доступа обнаружил перенаправление с "
                  "зашифрованного протокола (https) на незашифрованный (http)");
    case QNetworkReply::ProxyConnectionRefusedError: return tr("В подключении к прокси-серверу было отказано");
    case QNetworkReply::ProxyConnectionClosedError: return tr("Прокси-сервер преждевременно разорвал соединение");
    case QNetworkReply::ProxyNotFoundError: return tr("Имя прокси-сервера не было найдено");
    case QNetworkReply::ProxyTimeoutError: return tr("Время ожидания подключения к прокси-серверу истекло,");
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return tr("Прокси-сервер требует аутентификации для выполнения запроса");
    case QNetworkReply::UnknownProxyError: return tr("Неизвестная ошибка прокси");
    case QNetworkReply::ContentAccessDenied: return tr("Требуется авторизация");
    case QNetworkReply::ContentOperationNotPermittedError:
        return tr("Запрошенная операция с удаленным контентом запрещена");
    case QNetworkReply::ContentNotFoundError: return tr("Контент не был найден на сервере");
    case QNetworkReply::AuthenticationRequiredError: return tr("Требуется аутентификация");
    case QNetworkReply::ContentReSendError: return tr("Запрос не удалось отправить повторно");
    case QNetworkReply::ContentConflictError:
        return tr("Запрос не удалось выполнить из-за конфликта с текущим состоянием ресурса.");
    case QNetworkReply::ContentGoneError: return tr("запрошенный ресурс больше не доступен на сервере");
    case QNetworkReply::UnknownContentError: return tr("Неизвестная ошибка запроса");
    case QNetworkReply::ProtocolUnknownError: return tr("Неизвестный протокол");
    case QNetworkReply::ProtocolInvalidOperationError:
        return tr("Операция невалидна на уровне протокола (%1)").arg(httpStatus);
    case QNetworkReply::ProtocolFailure: return tr("Ошибка протокола");
    case QNetworkReply::InternalServerError: return tr("Внутрення ошибка сервера");
    case QNetworkReply::OperationNotImplementedError:
        return tr("Сервер не поддерживает функциональность, необходимую для выполнения запроса.");
    case QNetworkReply::ServiceUnavailableError: return tr("В данный момент сервер не может обработать запрос.");
    case QNetworkReply::UnknownServerError: return tr("Неизвестная ошибка сервера");
    case UnknownContentEncodingError: return tr("Неизвестный тип данных от сервера");
    case ReplyParseError: return tr("Неудалось разобрать ответ от сервера");
    case ReplyTooLargeError: return tr("Ответ сервера слишком велик");
    default: return tr("Неизвестная ошибка сети");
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
