/*
 * Simulates particles and draws each as a square sprite or a round dot. Play resets the emitter
 * and spawns the burst, and Update passes the frame time to Simulate, which moves and removes
 * particles before spawning more through Spawn. Draw changes no particle: it derives size and
 * colour from age over lifetime.
 */
#include "ui/Particles.h"

#include "core/Clock.h"
#include "core/Node.h"
#include "core/JsonColor.h"
#include "gfx/RenderContext.h"
#include "gfx/ShapeCache.h"
#include "gfx/SpriteLibrary.h"
#include "gfx/SvgRaster.h"
#include "gfx/Sprite.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
} // namespace

// seed is declared before rng_, so its default is already set here. A seed configured later takes
// effect in Play.
Particles::Particles() : rng_(seed) { raycastTarget = false; }

void Particles::Play() {
    // Reseeding before the burst makes each Play with the same seed and settings draw the same
    // random sequence.
    rng_.seed(seed);
    particles_.clear();
    emitting_ = true;
    emitTime_ = 0;
    carry_ = 0;
    Spawn(burst);
}

void Particles::Stop() { emitting_ = false; }

void Particles::Spawn(int count) {
    std::uniform_real_distribution<float> u(0.f, 1.f);
    // Particles beyond maxParticles are dropped, not queued; a zero or negative count spawns
    // nothing.
    for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
        Particle p;
        // The square root spreads particles evenly over the disc's area: a quarter of them land
        // within half the radius. The order of the random draws in this loop is part of what makes
        // runs repeat.
        float ang = u(rng_) * 6.2831853f, rad = spawnRadius * std::sqrt(u(rng_));
        p.position = {std::cos(ang) * rad, std::sin(ang) * rad};
        p.velocity = {velocityMin.x + (velocityMax.x - velocityMin.x) * u(rng_),
                      velocityMin.y + (velocityMax.y - velocityMin.y) * u(rng_)};
        // The lower limit keeps the age / lifetime division in Draw away from zero.
        p.lifetime = std::max(0.01f, lifetime.x + (lifetime.y - lifetime.x) * u(rng_));
        particles_.push_back(p);
    }
}

void Particles::Simulate(float dt) {
    if (dt <= 0) return;
    for (auto& p : particles_) {
        // Velocity changes before position, so gravity acts within the same step: from rest,
        // gravity -100 and dt 0.1 give velocity -10 and a move of -1.
        p.velocity = p.velocity + gravity * dt;
        p.position = p.position + p.velocity * dt;
        p.age += dt;
    }
    // Expired particles go before spawning, which frees room under maxParticles. New ones don't
    // move or age until the next step.
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
    if (!emitting_) return;
    emitTime_ += dt;
    if (duration > 0 && emitTime_ >= duration) {
        if (loop) {
            // Keeps the overshoot so loops don't drift: 2.1 with duration 2 becomes 0.1. A step
            // spanning several durations still spawns one burst.
            emitTime_ = std::fmod(emitTime_, duration);
            Spawn(burst);
        } else {
            emitting_ = false;
            return;
        }
    }
    // Carries the fraction of a particle between steps. At rate 10 and dt 0.25 the first step
    // spawns 2 and keeps 0.5, the next spawns 3.
    carry_ += rate * dt;
    int n = int(carry_);
    carry_ -= float(n);
    Spawn(n);
}

void Particles::OnStart() {
    if (playOnStart) Play();
}

void Particles::Update() { Simulate(Time::deltaTime()); }

void Particles::Draw(RenderContext& ctx) {
    Node* n = GetNode();
    if (!n || particles_.empty()) return;
    Affine2 m = ctx.LocalToViewport(*n);
    Color base = DrawColor();
    base.a *= ctx.Alpha();
    float scale = m.ScaleY();
    for (const Particle& p : particles_) {
        float t = Clamp01(p.age / p.lifetime);
        float size = startSize + (endSize - startSize) * t;
        Color c = Lerp(startColor, endColor, t) * base;
        if (c.a <= 0 || size <= 0) continue;
        // The scale test also guards the division by scale below.
        if (sprite && scale > 0) {
            // Drawn at the raster's own size bucket, so each copy is unscaled (fast in software).
            float px = float(SvgRaster::Bucket(size * scale));
            // Converts the bucket's pixel size back to local units, so the transform brings it to
            // px again: 64 pixels at scale 2 is 32 units.
            float s = px / scale;
            Rect r{p.position.x - s / 2, p.position.y - s / 2, s, s};
            ctx.DrawRegion(m, r, sprite->Resolve(px, px), c);
            continue;
        }
        Rect r{p.position.x - size / 2, p.position.y - size / 2, size, size};
        if (sprite) {
            ctx.DrawRegion(m, r, sprite->Resolve(size * scale, size * scale), c);
        } else {
            // A soft dot: a fully rounded rect.
            int rpx = std::max(1, int(std::lround(size * scale / 2)));
            const Texture* dot = ShapeCache::Shared().RoundedRect(rpx, 0);
            ctx.DrawTexture(m, r, *dot, 0, 0, float(dot->Width()), float(dot->Height()), c);
        }
    }
}

void Particles::Configure(const JsonValue& props) {
    Graphic::Configure(props);
    if (auto path = JsonString(props, "sprite"); !path.empty()) sprite = SpriteLibrary::Load(path);
    rate = JsonFloat(props, "rate", rate);
    burst = JsonInt(props, "burst", burst);
    duration = JsonFloat(props, "duration", duration);
    loop = JsonBool(props, "loop", loop);
    lifetime = JsonVec2(props, "lifetime", lifetime);
    velocityMin = JsonVec2(props, "velocityMin", velocityMin);
    velocityMax = JsonVec2(props, "velocityMax", velocityMax);
    gravity = JsonVec2(props, "gravity", gravity);
    startSize = JsonFloat(props, "startSize", startSize);
    endSize = JsonFloat(props, "endSize", endSize);
    startColor = JsonColor(props, "startColor", startColor);
    endColor = JsonColor(props, "endColor", endColor);
    spawnRadius = JsonFloat(props, "spawnRadius", spawnRadius);
    // A negative limit becomes 0, which stops all spawning.
    maxParticles = std::max(0, JsonInt(props, "maxParticles", maxParticles));
    seed = unsigned(JsonInt(props, "seed", int(seed)));
    playOnStart = JsonBool(props, "playOnStart", playOnStart);
}

ENGINE_REGISTER_COMPONENT(Particles)

} // namespace engine
