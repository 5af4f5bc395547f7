#version 410 core
// Vertex stage shared by every framework pass: the full-screen quad with its
// uv passed through (0..1 over the target).
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

void main()
{
    gl_Position = vPosition;
    uv = vUV;
}
