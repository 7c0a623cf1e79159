// The project data module of the turnstile service: it holds the alert mail client.
// Created by the program's entry after the shared data module; named "DM".
#pragma once

#include <QObject>

class TFDM : public QObject {
    Q_OBJECT
public:
    explicit TFDM(QObject* parent = nullptr);
};
