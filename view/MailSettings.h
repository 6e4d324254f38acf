#pragma once
// The SMTP sender's settings from the client settings record, as the e-mail
// action of the event handlers and the network page's test mail send them.

#include "link/SmtpMail.h"
#include "view/ClientSettings.h"

// The seven e-mail texts and the authentication flag of the record, and the
// per-user permission to authenticate without TLS.
EmailSettings MailSettingsOf(const CClientSettings& cs);
