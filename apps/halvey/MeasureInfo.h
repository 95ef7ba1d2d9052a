// The inspection data that the user typed for one image.
#pragma once

#include <QString>

class CMeasureInfo {
public:
    // Leaves all six texts null, which isEmpty() also reports as empty.
    CMeasureInfo() = default;
    // All six parameters have one type, so the compiler cannot catch swapped arguments; the order
    // matches Set.
    CMeasureInfo(QString imageName, QString company, QString customer, QString site, QString thermographer,
                 QString description);

    void Set(const QString& imageName, const QString& company, const QString& customer, const QString& site,
             const QString& thermographer, const QString& description);

    // The getters return copies, so a text already fetched does not change on a later Set;
    // QString's implicit sharing keeps them cheap.
    QString GetImageName() const { return m_strImageName; }
    QString GetCompany() const { return m_strCompany; }
    QString GetCustomer() const { return m_strCustomer; }
    QString GetSite() const { return m_strSite; }
    QString GetThermographer() const { return m_strThermographer; }
    QString GetDescription() const { return m_strDescription; }

private:
    QString m_strImageName;
    QString m_strCompany;
    QString m_strCustomer;
    QString m_strSite;
    QString m_strThermographer;
    QString m_strDescription;
};
