#pragma once

#include <memory>
#include <type_traits>

class VeltoPGSession;

// The base of every object that reads or writes the database through a session.
//
// Two-phase creation: objects are made only by create<T>(session), which constructs the object, stores the
// session and then runs setupObject() once, the most derived override (a constructor could not reach it).
// Subclasses put their initial state into setupObject() (calling their base's first) and inherit the
// constructor with `using Base::Base;`; its ConstructionKey argument can only be made by create<T>().
class VeltoSessionBasedObject : public std::enable_shared_from_this<VeltoSessionBasedObject> {
protected:
    // Proof that the caller is create<T>(); subclasses pass it on to their base.
    class ConstructionKey {
        friend class VeltoSessionBasedObject;
        ConstructionKey() = default;
    };

public:
    // The object of class T bound to `session` (which may be null: the object then answers as after a
    // failed statement), after its setupObject() has run.
    template <class T> static std::shared_ptr<T> create(VeltoPGSession* session) {
        static_assert(std::is_base_of_v<VeltoSessionBasedObject, T>, "T must be a VeltoSessionBasedObject");
        auto object = std::make_shared<T>(ConstructionKey{}, session);
        VeltoSessionBasedObject& base = *object;
        base.m_factory = &createAsBase<T>;
        base.setupObject();
        return object;
    }

    VeltoSessionBasedObject(ConstructionKey, VeltoPGSession* session);
    virtual ~VeltoSessionBasedObject() = default;
    VeltoSessionBasedObject(const VeltoSessionBasedObject&) = delete;
    VeltoSessionBasedObject& operator=(const VeltoSessionBasedObject&) = delete;

    // Non-owning: the session outlives every object bound to it (the client's one session lives as long as
    // the process and owns the objects that would otherwise point back at it).
    VeltoPGSession* session() const { return m_session; }
    void setSession(VeltoPGSession* session) { m_session = session; }

protected:
    // Runs once, right after creation, with the session already set. Overrides call the base first.
    virtual void setupObject() {}

    // A new object of this object's own class bound to `session`, made like create<T>() (its setupObject runs).
    std::shared_ptr<VeltoSessionBasedObject> newObjectOfSameClass(VeltoPGSession* session) const;

private:
    template <class T> static std::shared_ptr<VeltoSessionBasedObject> createAsBase(VeltoPGSession* session) {
        return create<T>(session);
    }

    VeltoPGSession* m_session = nullptr; // non-owning, see session()
    std::shared_ptr<VeltoSessionBasedObject> (*m_factory)(VeltoPGSession*) = nullptr;
};
