/*
 * Constructs the project data module and names it "DM".
 */
#include "app/TFDM.h"

TFDM::TFDM(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DM"));
}
