#include "data/TFSDM.h"

TFSDM* FSDM = nullptr;

TFSDM::TFSDM(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("SDM"));
    FSDM = this;
}

TFSDM::~TFSDM() {
    if (FSDM == this)
        FSDM = nullptr;
}
