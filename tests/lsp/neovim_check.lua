-- Run by neovim_test.cpp inside `nvim --headless`: sets the shipped snippet
-- up, opens the robot source, and writes what the language server answered
-- to the result file, one "kind<TAB>text" line each. Every wait is bounded.
local result_path, snippet, wyrmeld, dictionary, source = unpack(vim.g.wyrmeld_check)
local out = assert(io.open(result_path, 'w'))
local function write(kind, text)
  out:write(kind .. '\t' .. tostring(text):gsub('\n', ' ') .. '\n')
  out:flush()
end

local ok, failure = pcall(function()
  dofile(snippet).setup({ cmd = { wyrmeld, 'lsp', '--dictionary', dictionary } })
  vim.cmd('edit ' .. vim.fn.fnameescape(source))
  write('filetype', vim.bo.filetype)
  write('commentstring', vim.bo.commentstring)

  vim.wait(20000, function() return #vim.diagnostic.get(0) > 0 end, 20)
  local diagnostics = vim.diagnostic.get(0)
  table.sort(diagnostics, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
  for _, d in ipairs(diagnostics) do
    write('diagnostic', d.lnum .. ':' .. d.col .. ' ' .. d.severity .. ' ' .. d.message)
  end

  local function request(method, line, character)
    local params = {
      textDocument = vim.lsp.util.make_text_document_params(0),
      position = { line = line, character = character },
    }
    local answers = vim.lsp.buf_request_sync(0, method, params, 10000) or {}
    for _, answer in pairs(answers) do
      if answer.result ~= nil then return answer.result end
    end
    return nil
  end

  local hover = request('textDocument/hover', 1, 1)
  write('hover', hover and hover.contents.value or 'none')
  local definition = request('textDocument/definition', 3, 6)
  if definition ~= nil and definition.range == nil then definition = definition[1] end
  if definition ~= nil then
    write('definition', vim.uri_to_fname(definition.uri) .. ':' .. definition.range.start.line .. ':' ..
      definition.range.start.character)
  else
    write('definition', 'none')
  end
end)
if not ok then write('error', failure) end
write('done', 'yes')
out:close()
vim.cmd('qa!')
