#pragma once

#include "shared/voidfuture.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

class PromoImage;

// Publishes the promotional pictures of the order screen: each `update` reads
// table `promo_image` again and emits `updated` with {"promo_images": [...]},
// one element per row with a uuid, in the order the table gives them. It keeps
// no rows of its own. A failed read emits nothing and fails the future.
class PromoImageModel : public QObject
{
    Q_OBJECT
public:
    explicit PromoImageModel(QObject *parent = nullptr);
    ~PromoImageModel() override;

Q_SIGNALS:
    void updated(QJsonObject images);

public Q_SLOTS:
    VoidFuture update();

private:
    void announce(const QList<PromoImage> &rows);
};
