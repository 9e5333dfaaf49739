#include "EntityData.h"

namespace kovela {

namespace {
std::shared_ptr<EntityData> &currentSlot()
{
    static std::shared_ptr<EntityData> current;
    return current;
}
} // namespace

EntityData::EntityData(const QString &code) : entity(code) {}

void EntityData::load()
{
    // The download comes with the Dropbox client; until then there is never a client to ask.
}

std::shared_ptr<EntityData> currentEntityData()
{
    return currentSlot();
}

void setCurrentEntityData(std::shared_ptr<EntityData> data)
{
    currentSlot() = std::move(data);
}

} // namespace kovela
