#include "promoimagemodel.h"

#include "entities/promoimage.h"
#include "logic/querypattern.h"
#include "shared/futurerelay.h"

#include <QJsonArray>

PromoImageModel::PromoImageModel(QObject *parent) : QObject(parent) {}

PromoImageModel::~PromoImageModel() = default;

VoidFuture PromoImageModel::update()
{
    const auto read = [] {
        return QueryPattern::list<PromoImage>(QStringLiteral("SELECT * FROM `promo_image` WHERE is_order_screen = 1;"), {});
    };
    // The pictures are announced on the model's thread, so a model destroyed
    // while its read runs is never touched (its future is then cancelled).
    return AsyncSQLQuery::startThen(read, [this](QFuture<QList<PromoImage>> rows) {
        return FutureRelay::on(this, rows, [this](QFuture<QList<PromoImage>> read) {
            return read.then([this](const QList<PromoImage> &images) { announce(images); });
        });
    });
}

void PromoImageModel::announce(const QList<PromoImage> &rows)
{
    QJsonArray images;
    for (const PromoImage &image : rows) {
        if (image.isValid())
            images.append(image.toJson());
    }
    Q_EMIT updated(QJsonObject{{QStringLiteral("promo_images"), images}});
}
