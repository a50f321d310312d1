// Projection arithmetic of the 3D pass without GL: the matrices gluPerspective and gluLookAt
// load (in mvMatrix order), the map from world points to a viewport's 2D coordinates and the
// culling cone's slope.
#pragma once

#include "core/mvMatrix.h"
#include "core/mvVector3.h"

// The matrix gluPerspective multiplies onto the projection (vertical field of view in degrees).
mvMatrix perspectiveMatrix(float fovDegrees, float aspect, float nearPlane, float farPlane);

// The matrix gluLookAt multiplies onto the modelview.
mvMatrix lookAtMatrix(const mvVector3& eye, const mvVector3& center, const mvVector3& up);

// view x projection x S, where S maps clip space to the viewport's 2D coordinates: x 0..1 from
// left to right, y 0..height/width from top to bottom. A world point times the result, divided
// by its fourth coordinate, is its 2D position.
mvMatrix screenMatrixFor(const mvMatrix& view, const mvMatrix& projection, float width, float height);

// Tangent of the half-angle of the cone through the corners of the view: with c = tan(fov / 2)
// the vertical and c x width / height the horizontal half-angle tangent.
float viewSlopeFor(float fovDegrees, float width, float height);
