#pragma once

// A platform permission the terminal asks for: Bluetooth, or the position (with
// its accuracy and when it is needed).
class Permission
{
public:
    enum class Kind { Bluetooth, Location };
    enum class Accuracy { Approximate, Precise };
    enum class Availability { WhenInUse, Always };

    static Permission bluetooth() { return Permission(Kind::Bluetooth); }
    static Permission location(Accuracy accuracy, Availability availability)
    {
        Permission permission(Kind::Location);
        permission.m_accuracy = accuracy;
        permission.m_availability = availability;
        return permission;
    }

    Kind kind() const { return m_kind; }
    Accuracy accuracy() const { return m_accuracy; }
    Availability availability() const { return m_availability; }

private:
    explicit Permission(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    Accuracy m_accuracy = Accuracy::Approximate;
    Availability m_availability = Availability::WhenInUse;
};

enum class PermissionStatus { Undetermined, Granted, Denied };
