// The shared data module: owns the database connections, the shared datasets, the
// parameter query and the signed-in user's identity for the whole run. Created by the
// program's entry before any window; named "SDM" like every data module of its kind.
#pragma once

#include <QObject>

class TFSDM : public QObject {
    Q_OBJECT
public:
    explicit TFSDM(QObject* parent = nullptr);
    ~TFSDM() override;
};

//! The one instance while it lives, else null.
extern TFSDM* FSDM;
