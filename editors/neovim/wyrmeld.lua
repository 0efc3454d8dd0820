-- Robot sources (.dna) in Neovim (0.7 or later): the file type, the comment
-- style, and the language server `wyrmeld lsp` started for every robot
-- source, with its diagnostics, hover, go to definition and completion.
--
-- Copy this file to ~/.config/nvim/lua/wyrmeld.lua and put in init.lua:
--
--   require('wyrmeld').setup()                          -- `wyrmeld` on the PATH
--   require('wyrmeld').setup({ cmd = { '/path/to/wyrmeld', 'lsp' } })
local M = {}

function M.setup(options)
  options = options or {}
  local cmd = options.cmd or { 'wyrmeld', 'lsp' }
  local group = vim.api.nvim_create_augroup('wyrmeld', { clear = true })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group,
    pattern = '*.dna',
    command = 'setfiletype wyrmeld',
  })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'wyrmeld',
    callback = function(event)
      -- A comment is a line whose first character is '#'.
      vim.bo[event.buf].commentstring = '#%s'
      vim.bo[event.buf].comments = ':#'
      if M.client_id == nil or vim.lsp.client_is_stopped(M.client_id) then
        M.client_id = vim.lsp.start_client({
          name = 'wyrmeld',
          cmd = cmd,
          root_dir = vim.fn.fnamemodify(vim.api.nvim_buf_get_name(event.buf), ':p:h'),
        })
      end
      if M.client_id ~= nil then
        vim.lsp.buf_attach_client(event.buf, M.client_id)
      end
    end,
  })
end

return M
