/*
 * Copies the mail fields of the settings record into the sender's structure; the permission to
 * authenticate without TLS has its own reader and is not in the record.
 */
#include "view/MailSettings.h"

EmailSettings MailSettingsOf(const CClientSettings& cs)
{
    EmailSettings mail;
    mail.mail_server = cs.m_bstrMailServer;
    mail.mail_sendaddr = cs.m_bstrMailSendAddr;
    mail.mail_destaddr = cs.m_bstrMailDestAddr;
    mail.mail_title = cs.m_bstrMailTitle;
    mail.mail_content = cs.m_bstrMailContent;
    mail.mail_account = cs.m_bstrMailAccount;
    mail.mail_password = cs.m_bstrMailPassword;
    mail.mail_auth = cs.m_bMailAuth;
    mail.allowAuthWithoutTls = ReadMailAuthWithoutTls();
    return mail;
}
