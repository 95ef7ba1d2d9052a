/*
 * Fills a record of six texts, at construction or later by overwriting them all through Set.
 */
#include "MeasureInfo.h"

#include <utility>

// Taken by value and moved into the fields, so a temporary passed in costs no deep copy.
CMeasureInfo::CMeasureInfo(QString imageName, QString company, QString customer, QString site, QString thermographer,
                           QString description)
    : m_strImageName(std::move(imageName)), m_strCompany(std::move(company)), m_strCustomer(std::move(customer)),
      m_strSite(std::move(site)), m_strThermographer(std::move(thermographer)),
      m_strDescription(std::move(description)) {}

// Replaces all six texts; an empty argument clears its field instead of keeping the old text.
void CMeasureInfo::Set(const QString& imageName, const QString& company, const QString& customer, const QString& site,
                       const QString& thermographer, const QString& description) {
    m_strImageName = imageName;
    m_strCompany = company;
    m_strCustomer = customer;
    m_strSite = site;
    m_strThermographer = thermographer;
    m_strDescription = description;
}
