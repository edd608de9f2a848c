#include "VeltoSessionBasedObject.h"

VeltoSessionBasedObject::VeltoSessionBasedObject(ConstructionKey, VeltoPGSession* session) {
    setSession(session);
}

std::shared_ptr<VeltoSessionBasedObject> VeltoSessionBasedObject::newObjectOfSameClass(VeltoPGSession* session) const {
    // Every object comes from create<T>(), which records how to make another T.
    return m_factory(session);
}
