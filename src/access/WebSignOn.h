// The optional central web sign-on: SOAP texts posted over HTTP (https when the address says
// so), whose reply carries a JSON object with the members "Success", "Description" and
// "Object". Its addresses and request templates are settings of section "Login".
//
// The request body holds the password: it is never logged, and neither it nor the password
// appears in an error text.
//
// Thread affinity: UI thread only; a call blocks it (its events still run) for at most the
// 10-second transfer time-out.
#pragma once

#include <QString>

//! The request templates used when the settings hold none.
QString DefaultLoginRequest();
QString DefaultLogoutRequest();
//! The default addresses of the sign-on service.
QString DefaultLoginUrl();
QString DefaultLogoutUrl();

//! Posts `request` as "text/xml" and answers the reply body. A reply status other than 200
//! shows "İşlem gerçekleştirilemedi. URL:" + url and abandons the event (Abort); a transport
//! failure throws std::runtime_error with the same text and the failure's description.
QString PostSoapRequest(const QString& url, const QString& request);

//! Signs `user` on; true, or the refusal with the service's description (then Abort).
bool WebServiceLogin(const QString& user, const QString& password);
//! Signs `user` off; true, or the refusal with the service's description (then Abort).
bool WebServiceLogout(const QString& user);
