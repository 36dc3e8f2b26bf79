-- The suite: the account record of the order tab, the one-time hand-off of
-- a business to the order side, and the company configuration it takes over.

create function public.current_tessaro() returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select jsonb_build_object('user_id', m.user_id, 'email', u.email, 'team_id', m.team_id, 'role', m.role,
                              'tallibo_customer', a.tallibo_customer)
    from public.team_members m
    join auth.users u on u.id = m.user_id
    left join private.suite_accounts a on a.team_id = m.team_id
    where m.user_id = private.caller() and m.team_id = private.current_team()
  $$;

-- A code of 64 lowercase hexadecimal digits for one business of the
-- caller's team, valid for ten minutes and for one claim by a member of
-- that team. Only its digest is stored.
create function public.create_suite_handoff(p_business uuid) returns jsonb
  language plpgsql volatile security definer set search_path = ''
  as $$
declare
  team uuid := private.require_team();
  code text := encode(uuid_send(gen_random_uuid()) || uuid_send(gen_random_uuid()), 'hex');
  handoff private.suite_handoffs;
begin
  if not exists (select from public.businesses where id = p_business and merged_into is null and not do_not_call) then
    raise exception 'No such business' using errcode = '22023';
  end if;
  insert into private.suite_handoffs (code_sha256, team_id, business_id, issued_by, expires_at)
  values (sha256(decode(code, 'hex')), team, p_business, auth.uid(), now() + interval '10 minutes')
  returning * into handoff;
  return jsonb_build_object('code', code, 'expires_at', handoff.expires_at);
end
$$;

-- The hand-off a code names, when the code is well formed and the caller is
-- a member of the hand-off's team; anything else is the same refusal.
create function private.handoff_of(p_code text) returns private.suite_handoffs
  language plpgsql stable
  as $$
declare
  handoff private.suite_handoffs;
begin
  perform private.caller();
  if p_code is null or p_code !~ '^[0-9a-f]{64}$' then
    raise exception 'Invalid hand-off code' using errcode = '22023';
  end if;
  select * into handoff from private.suite_handoffs h
   where h.code_sha256 = sha256(decode(p_code, 'hex'))
     and h.team_id = (select private.current_team());
  if handoff.id is null then
    raise exception 'Hand-off not available' using errcode = 'P0001';
  end if;
  return handoff;
end
$$;

create function public.claim_suite_handoff_account(p_code text, p_device text) returns jsonb
  language plpgsql volatile security definer set search_path = ''
  as $$
declare
  handoff private.suite_handoffs := private.handoff_of(p_code);
begin
  if char_length(btrim(coalesce(p_device, ''))) not between 1 and 200 then
    raise exception 'A device is needed' using errcode = '22023';
  end if;
  update private.suite_handoffs set claimed_by = auth.uid(), claimed_at = now(), device = btrim(p_device)
   where id = handoff.id and claimed_at is null and expires_at > now();
  if not found then
    raise exception 'Hand-off not available' using errcode = 'P0001';
  end if;
  return (
    select jsonb_build_object(
      'handoff_id', handoff.id, 'team_id', handoff.team_id,
      'customer', jsonb_build_object(
        'business_id', b.id, 'name', b.name, 'address', b.address,
        'phone', coalesce(nullif(btrim(s.corrected_phone), ''), b.phone), 'email', b.email,
        'afm', b.afm, 'area', a.name, 'category', c.name, 'contact_name', s.contact_name))
    from public.businesses b
    join public.areas a on a.id = b.area_id
    join public.categories c on c.id = b.category_id
    left join public.business_status s on s.business_id = b.id and s.team_id = handoff.team_id
    where b.id = handoff.business_id);
end
$$;

-- The order side reports what became of a claimed hand-off, from the
-- installation that claimed it, for thirty days.
create function public.update_suite_order_account(p_code text, p_device text, p_state text, p_lines integer)
  returns void
  language plpgsql volatile security definer set search_path = ''
  as $$
declare
  handoff private.suite_handoffs := private.handoff_of(p_code);
begin
  if p_state is null or p_state not in ('sent', 'exported', 'erp') or p_lines is null
     or p_lines not between 0 and 100000 then
    raise exception 'Invalid order state' using errcode = '22023';
  end if;
  update private.suite_handoffs set order_state = p_state, order_lines = p_lines, reported_at = now()
   where id = handoff.id and claimed_at > now() - interval '30 days' and device = btrim(p_device);
  if not found then
    raise exception 'Hand-off not available' using errcode = 'P0001';
  end if;
end
$$;

create function public.corvana_current_config(p_product text) returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select jsonb_build_object('revision', c.revision, 'payload', c.payload)
    from private.suite_accounts a
    join private.company_configs c on c.customer = a.tallibo_customer and c.product = p_product
    where a.team_id = private.require_team()
  $$;

create function public.corvana_current_config_revision(p_product text) returns integer
  language sql stable security definer set search_path = ''
  as $$
    select c.revision
    from private.suite_accounts a
    join private.company_configs c on c.customer = a.tallibo_customer and c.product = p_product
    where a.team_id = private.require_team()
  $$;
