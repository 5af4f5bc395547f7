-- The guide as plain text (the zip's README.txt): pictures left out (they
-- are in guide.html beside it), web links followed by their address.

function Image(image)
  return {}
end

function Link(link)
  if link.target:match('^https?:') then
    local text = pandoc.utils.stringify(link.content)
    if text ~= link.target then
      return {pandoc.Str(text), pandoc.Space(), pandoc.Str('(' .. link.target .. ')')}
    end
  end
  return link.content
end

-- A paragraph that held only pictures is gone with them.
function Para(para)
  for _, inline in ipairs(para.content) do
    if inline.t ~= 'Space' and inline.t ~= 'SoftBreak' then
      return nil
    end
  end
  return {}
end

-- Headings underlined, as a text file shows them: = under the title, - under
-- a section; deeper headings as they are.
function Header(header)
  if header.level > 2 then
    return pandoc.Para(header.content)
  end
  local text = pandoc.utils.stringify(header.content)
  local rule = string.rep(header.level == 1 and '=' or '-', utf8.len(text) or #text)
  local content = header.content:clone()
  content:insert(pandoc.LineBreak())
  content:insert(pandoc.Str(rule))
  return pandoc.Para(content)
end
