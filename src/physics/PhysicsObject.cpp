#include "physics/PhysicsObject.h"

void CPhysicsObject::SetPosition(float x, float y)
{
    m_pBody->SetTransform(b2Vec2(x, y), m_pBody->GetAngle());
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetRotation(float degrees)
{
    m_pBody->SetTransform(m_pBody->GetPosition(), degrees * kPhysicsPi / 180.0f);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetLinearVelocity(float x, float y)
{
    const b2Vec2 velocity(x, y);
    if ((x != 0.0f || y != 0.0f) && m_pBody->GetType() == b2_staticBody) m_pBody->SetType(b2_kinematicBody);
    m_pBody->SetLinearVelocity(velocity);
    m_pBody->SetAwake(true);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (m_pBody->GetType() != b2_staticBody) m_pBody->SetAngularVelocity(degreesPerSecond * kPhysicsPi / 180.0f);
    m_pBody->SetAwake(true);
}

CInstance* PhysicsBodyInstance(const b2Body* body)
{
    // The library's user-data accessor is not const; reading it changes nothing.
    return body ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

void PhysicsBodySetInstance(b2Body* body, CInstance* instance)
{
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(instance);
}
