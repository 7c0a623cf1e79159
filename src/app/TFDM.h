// The project data module of the turnstile service: it holds the alert mail client.
// Created by the program's entry after the shared data module; named "DM".
#pragma once

#include "mail/AlertMail.h"

#include <QObject>

class TFDM : public QObject {
    Q_OBJECT
public:
    explicit TFDM(QObject* parent = nullptr);

    //! The alert mail, with its SMTP connection kept open for the whole run.
    AlertMail& mail() { return mail_; }

private:
    AlertMail mail_;
};
